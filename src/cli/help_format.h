#pragma once
// How --help shows the options: an on/off pair as its two names, without the
// value CLI11 would append to the negative one ("--no-autoset{false}" reads
// as a default it is not; the description tells the real one), and the
// programmer names and the simulator's options and faults before the footer.

#include <CLI/CLI.hpp>
#include <memory>
#include <string>
#include <string_view>

namespace korvane::cli {

class HelpFormatter final : public CLI::Formatter {
 public:
  std::string make_option_name(const CLI::Option* option, bool isPositional) const override;
  std::string make_footer(const CLI::App* app) const override;
};

// --programmer sim:help asks for the simulator's options instead of a run.
bool AsksForSimHelp(std::string_view programmer);

}  // namespace korvane::cli
