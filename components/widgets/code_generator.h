#pragma once

#include "acquisition_request.h"

#include <QString>

#include <cstdint>

namespace kestrova {

/// The languages of the generated code, numbered as the setting `codex` numbers them.
enum class CodeLanguage : std::int32_t { Basic = 0, C = 1, Delphi = 2, PlainText = 3 };

/// The language of a number; raises an AppError for Delphi (not offered) and for a
/// number outside 0 to 3.
CodeLanguage CodeLanguageFrom(std::int32_t number);

/// Source text that sets up `request`, every setting named and commented. The C text is a
/// whole program for the C interface of the simulated driver family (kestrova/acquire.h):
/// it acquires ten buffers and prints the first samples of each. A request that is not
/// set up yet gives a comment saying so. Texts from outside (the driver name) are escaped
/// for the language. Pure; any thread.
QString GenerateAcquisitionCode(const AcquisitionRequest& request, CodeLanguage language);

}  // namespace kestrova
