// The call description of a native procedure: which parameters are VAR and whether there is a result.
//
// One byte for the result (1 for a function, 0 for a procedure), then one byte per parameter in
// declaration order (1 for VAR, 0 otherwise). It travels as import data from the compiler through the
// module into the executor's procedure record, where the bridges read it to find the arguments.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/exec/exec.h"

namespace qova {

// From a declaration string ("-1 @CH 10 !TEXT 10" gives 00 00 01).
std::string BuildCallDescription(std::string_view declaration);

// The arguments of the current call of a native procedure, found on the stack as the description says:
// the result variable on top for a function, below it the first parameter, then the second, ... .
// Parameters come out in declaration order with VAR ones marked by reference. False when the
// description is empty or the stack holds fewer entries than it names.
bool CollectNativeArguments(std::string_view description, CellList& stack,
                            std::vector<Cell*>& parameters, Cell*& result);

}  // namespace qova
