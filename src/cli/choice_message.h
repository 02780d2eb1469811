#pragma once
// The user's message for a programmer that could not be chosen.

#include <string>
#include <string_view>

#include "host/programmer_choice.h"

namespace korvane::cli {

// The message about a device with our ids whose serial string has another
// prefix, naming the usb:prefix= that would accept it when there is one.
std::string PassedOver(const std::string& serial, std::string_view prefix);

std::string ChoiceMessage(const ProgrammerChoice& choice, std::string_view wantedSerial, const UsbPort& port);

}  // namespace korvane::cli
