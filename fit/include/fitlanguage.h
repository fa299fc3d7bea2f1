#pragma once
// The language of the texts the fit and the reader write: Japanese, the
// program's own, unless English is asked for.

namespace cellsim::fit {

enum class Language { Japanese, English };

} // namespace cellsim::fit
