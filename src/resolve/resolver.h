#pragma once
// Ties each name of an FPC source to the declaration it denotes: a
// recursive-descent parser of declarations and statements over a table of
// scopes. Code it does not understand is passed over up to the next ";",
// "end" or section keyword; a name it cannot tie for sure stays unresolved.
#include "resolve/lexeme.h"
#include "resolve/resolution.h"
#include "resolve/used_units.h"

namespace kelda::resolve {

// Every name token of the list that is not used as a reserved word or a
// directive gets one occurrence. Terminates on any input. The names of used
// units are looked up in their exported scopes where units (may be null)
// gives them; an entity declared there names its source.
Resolution resolveNames(const LexemeList& lexemes, UsedUnits* units = nullptr);

}  // namespace kelda::resolve
