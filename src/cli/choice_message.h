#pragma once
// The user's message for a programmer that could not be chosen.

#include <string>
#include <string_view>

#include "host/programmer_choice.h"

namespace korvane::cli {

std::string ChoiceMessage(const ProgrammerChoice& choice, std::string_view wantedSerial, const UsbPort& port);

}  // namespace korvane::cli
