// Text bound for a terminal: nothing in a library or a file name may move the
// cursor, retitle the window or break one line into several.
#pragma once

#include <string>
#include <string_view>

namespace ciku::cli {

// UTF-8 text with every control character written as an escape, so that it
// stays on one line and shows exactly what it holds: "\\" for a backslash,
// "\t", "\n" and "\r", and "\xHH" for each byte of any other control
// character (C0, DEL and the C1 range U+0080 to U+009F) and of every stray
// byte, one that is part of no UTF-8 character (a raw 0x9B starts a control
// sequence on 8-bit terminals). Everything else, Chinese text included,
// passes unchanged.
std::string escapeControls(std::string_view utf8);

// The same escapes for control characters only, backslashes left as they are:
// for texts of our own that may quote a name, such as a failure's reason.
std::string escapeControlsOnly(std::string_view utf8);

// A file name for a message. Left as it is unless it holds a control character
// or a stray byte; then quoted in the shell's form, '...' with $'...' for
// those ("a\nb" gives 'a'$'\n''b'), which reads back as the name.
std::string quoteFileName(std::string_view utf8);

} // namespace ciku::cli
