/*
 * Turns a conversion result into the English reason given for a failed file. A success gives an
 * empty string, and a target that is its own source gives a fixed sentence. Any other result gives
 * the system's message, led by the failed step and, for a file replaced but not synced, by a
 * warning that it may not have reached the disk.
 */
#include "failure_text.h"

#include <string_view>

namespace ciku::cli {

using TOutcome = TConversionResult::TOutcome;

std::string reasonText(const TConversionResult& result)
{
    if (result.outcome == TOutcome::succeeded)
        return {};
    if (result.outcome == TOutcome::targetIsSource)
        return "the target is the source library itself";
    // A step with no case here leaves this empty, and the system's message then stands alone.
    std::string_view step;
    switch (result.failedStep) {
    case TFileStep::copyOwner:
        step = "cannot give the new file the owner of the file it replaces: ";
        break;
    case TFileStep::copyAccessRules:
        step = "cannot copy the access control list and extended attributes of the file it replaces: ";
        break;
    case TFileStep::copyMode:
        step = "cannot copy the permissions of the file it replaces: ";
        break;
    case TFileStep::syncFile:
        step = "cannot write the new file through to the disk: ";
        break;
    case TFileStep::move:
        step = "cannot move the new file into place: ";
        break;
    case TFileStep::openFolder:
        step = "cannot open its folder to sync it: ";
        break;
    case TFileStep::syncFolder:
        step = "cannot sync its folder: ";
        break;
    case TFileStep::scratchFiles:
        step = "cannot write temporary files there: ";
        break;
    default:
        break;
    }
    // Both prefixes can combine. Example: replacedNotSynced with syncFolder reads "replaced, but
    // may not have reached the disk: cannot sync its folder: " followed by the message.
    const std::string_view replaced =
        result.outcome == TOutcome::replacedNotSynced ? "replaced, but may not have reached the disk: " : "";
    return std::string(replaced) + std::string(step) + result.reason.message();
}

} // namespace ciku::cli
