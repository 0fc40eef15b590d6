#pragma once

#include "platform/ProcessAccess.h"

#include <string>

// The cause of a process that cannot be opened, read or written, in UTF-8: language 0 Japanese, 1 English.
std::string ProcessDenialText(ProcessDenial denial, const ProcessFacts& facts, int pid, int language);

// The cause of a read or write that stopped at address with errno value error, when the process itself may be
// opened (an address outside the mappings, a page that cannot be reached).
std::string ProcessAddressText(uint64_t address, int error, int language);
