// Why a file could not be opened, read or written, in the window's language:
// the reasons gds2emc prints, in Chinese.
#pragma once

#include <QString>

#include <system_error>

// The reason `error` names, in Chinese where the window knows it, else as
// the system words it.
QString reasonText(std::error_code error);
