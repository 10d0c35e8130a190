// The table of host functions (host_function_table.cpp): one row for each function scripts may call.
#pragma once

#include <span>

#include "host/host_function_row.h"

namespace qova {

std::span<const HostFunctionRow> HostFunctionTable();

}  // namespace qova
