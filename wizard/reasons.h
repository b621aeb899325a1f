// Why a file could not be opened, read or written, in the window's language:
// the reasons gds2emc prints, in Chinese.
#pragma once

#include "generation_run.h"

#include <QString>

#include <system_error>

// The reason `error` names, in Chinese where the window knows it, else as
// the system words it.
QString reasonText(std::error_code error);

// A failed generation run for people: the file it is about, shown as the
// system shows paths, then what failed, as gds2emc says it.
QString failureText(const ciku::TConversionResult& result);
