#include "cli/doctor_command.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "chipdb/chipdb.h"
#include "cli/choice_message.h"
#include "cli/exit_codes.h"
#include "cli/node_access.h"
#include "cli/run_clock.h"
#include "cli/terminal_console.h"
#include "core/input_file.h"
#include "core/json_text.h"
#include "core/text_table.h"
#include "history/history.h"
#include "host/programmer_choice.h"
#include "host/programmer_lock.h"
#include "link/exchange_trace.h"
#include "link/link.h"
#include "settings/settings.h"
#include "usb/port_by_name.h"
#include "usb/udev_rules.h"

namespace korvane::cli {

namespace {

enum class Mark : std::uint8_t { kOk, kWarn, kFail };

struct Check {
  Mark mark = Mark::kOk;
  std::string
      topic;  // for --json: usb, device, node, groups, lock, programmer, settings, chip-table, history
  std::string text;
  std::string fix;
  ExitCode failure = ExitCode::kLinkFailure;  // what a FAIL of it means for the exit code
};

class Checklist {
 public:
  void Ok(std::string topic, std::string text) {
    checks_.push_back({Mark::kOk, std::move(topic), std::move(text), {}});
  }
  void Warn(std::string topic, std::string text, std::string fix = {}) {
    checks_.push_back({Mark::kWarn, std::move(topic), std::move(text), std::move(fix)});
  }
  void Fail(std::string topic, std::string text, std::string fix, ExitCode failure) {
    checks_.push_back({Mark::kFail, std::move(topic), std::move(text), std::move(fix), failure});
  }

  int Exit() const {
    bool file = false;
    for (const Check& check : checks_) {
      if (check.mark != Mark::kFail) continue;
      if (check.failure == ExitCode::kLinkFailure) return ToInt(ExitCode::kLinkFailure);
      file = true;
    }
    return ToInt(file ? ExitCode::kFileError : ExitCode::kCompleted);
  }

  std::string Report() const {
    std::string out;
    unsigned counts[3] = {0, 0, 0};
    for (const Check& check : checks_) {
      ++counts[static_cast<int>(check.mark)];
      out += FormatText<23800>(std::string(MarkWord(check.mark)), TerminalSafe(check.text));
      // A fix of several lines keeps them under the check, the indent of its commands added.
      std::string_view fix = check.fix;
      while (!fix.empty()) {
        const std::size_t end = fix.find('\n');
        out += FormatText<23801>(TerminalSafe(fix.substr(0, end)));
        fix = end == std::string_view::npos ? std::string_view{} : fix.substr(end + 1);
      }
    }
    return out + FormatText<23802>(counts[0], counts[1], counts[2]);
  }

  std::string Json() const {
    std::string out = "{\"command\":\"doctor\",\"checks\":[";
    bool first = true;
    for (const Check& check : checks_) {
      if (!first) out += ',';
      first = false;
      static constexpr const char* kWords[] = {"ok", "warn", "fail"};
      out += "{\"topic\":" + JsonQuote(check.topic) + ",\"result\":\"" +
             kWords[static_cast<int>(check.mark)] + "\",\"text\":" + JsonQuote(check.text) +
             ",\"fix\":" + JsonQuote(check.fix) + "}";
    }
    return out + "],\"exitCode\":" + std::to_string(Exit()) + "}\n";
  }

 private:
  static std::string_view MarkWord(Mark mark) {
    switch (mark) {
      case Mark::kOk:
        return Text<23803>();
      case Mark::kWarn:
        return Text<23804>();
      case Mark::kFail:
        break;
    }
    return Text<23805>();
  }

  std::vector<Check> checks_;
};

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  const std::string_view head = "korvane-cli: ";
  if (text.rfind(head, 0) == 0) text.erase(0, head.size());
  return text;
}

std::string Hex4(unsigned value) { return FormatText<23764>(value); }

std::string NodePath(const DevicePlace& place) { return FormatText<23807>(place.bus, place.address); }

std::string Ids(const DevicePlace& place) { return FormatText<23808>(place.vendorId, place.productId); }

// The program of a process, as the system names it.
std::string ProgramOf(long pid) {
  constexpr std::size_t kCommLimit = 64;
  std::string name;
  static_cast<void>(ReadInputFile("/proc/" + std::to_string(pid) + "/comm", kCommLimit, name));
  name = name.substr(0, name.find('\n'));
  return name.empty() ? std::string(Text<23809>()) : name;
}

// Why this user may not open the node, as a fix to carry out.
std::string NodeFix(const NodeAccess& node, const DevicePlace& place) {
  if (!node.exists) return std::string(Text<23810>());
  if (node.groupGrants && node.inGroupAtLogin && !node.inGroupNow) return FormatText<23811>(node.group);
  return UsbAccessAdvice(UsbId{place.vendorId, place.productId});
}

void CheckNode(Checklist& list, const DevicePlace& place, const std::string& user) {
  const NodeAccess node = InspectNode(NodePath(place));
  if (!node.exists) {
    list.Fail("node", FormatText<23814>(node.path), NodeFix(node, place), ExitCode::kLinkFailure);
    return;
  }
  const std::string acl = !node.hasAcl         ? std::string(Text<23815>())
                          : node.aclGrantsUser ? FormatText<23816>(user)
                                               : std::string(Text<23817>());
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", node.mode);
  const std::string facts = FormatText<23818>(node.path, node.owner, node.group, std::string(mode), acl);
  if (node.mayOpen) {
    list.Ok("node", facts + FormatText<23819>(user));
  } else {
    list.Fail("node", facts + FormatText<23820>(user), NodeFix(node, place), ExitCode::kLinkFailure);
  }
}

// The rule udev gives the device by, once for each id on the bus.
void CheckUdevRule(Checklist& list, const DevicePlace& place, std::vector<UsbId>& seen) {
  const UsbId id{place.vendorId, place.productId};
  if (std::find(seen.begin(), seen.end(), id) != seen.end()) return;
  seen.push_back(id);
  const UdevRuleState rule = FindUdevRule(id);
  if (!rule.Installed()) {
    list.Warn("udev", FormatText<23865>(id.vendorId, id.productId), UdevRuleInstallCommand(id));
  } else if (rule.plugdev) {
    list.Ok("udev", FormatText<23866>(rule.file.string(), id.vendorId, id.productId));
  } else {
    list.Ok("udev", FormatText<23867>(rule.file.string(), id.vendorId, id.productId));
  }
}

void CheckGroups(Checklist& list) {
  const GroupMembership groups = Groups();
  std::string process;
  for (const std::string& name : groups.process) process += (process.empty() ? "" : ", ") + name;
  if (groups.notYet.empty()) {
    list.Ok("groups", FormatText<23821>(groups.user, process));
    return;
  }
  std::string missing;
  for (const std::string& name : groups.notYet) missing += (missing.empty() ? "" : ", ") + name;
  list.Warn("groups", FormatText<23822>(groups.user, process, missing), std::string(Text<23823>()));
}

std::string Words(const ChipSignature& s, std::size_t group) {
  return Hex4(s.words[group]) + "/" + Hex4(s.words[group + 1]) + "/" + Hex4(s.words[group + 2]) + "/" +
         Hex4(s.words[group + 3]);
}

// Every family group in the signature scan's order; nothing is written. A
// socket that holds a UOC-Top chip is spared the UOC-III login, as the scan
// spares it.
LinkStatus ReadEveryGroup(ProgrammerLink& link, const SpmPresets& presets, ChipSignature& signature) {
  if (const LinkStatus s = PrepareUocTarget(link); s != LinkStatus::kOk) return s;
  if (const LinkStatus s = ReadUocSignature(link, signature); s != LinkStatus::kOk) return s;
  if (const LinkStatus s = ReadLeaderSignature(link, signature); s != LinkStatus::kOk) return s;
  if (const LinkStatus s = SetIdleState(link); s != LinkStatus::kOk) return s;
  if (const LinkStatus s = ReadTopSignature(link, presets, signature); s != LinkStatus::kOk) return s;
  const auto top = signature.words.begin() + ChipSignature::kTopPainterGroup;
  if (std::any_of(top, top + 8, [](std::uint16_t w) { return w != 0; })) return LinkStatus::kOk;
  return ReadUoc3Signature(link, presets, signature);
}

void CheckProgrammer(Checklist& list, ProgrammerLink& link, Clock& clock,
                     const AttachedProgrammer& programmer, const CliStreams& streams) {
  const std::string serial = programmer.serial;
  ProgrammerLock lock;
  const LockStatus locked = lock.Acquire(serial, streams.lockFolder);
  if (locked == LockStatus::kBusy) {
    const long pid = lock.HolderPid();
    list.Fail("lock",
              pid > 0 ? FormatText<23824>(serial, static_cast<unsigned>(pid), ProgramOf(pid))
                      : FormatText<23825>(serial),
              std::string(Text<23826>()), ExitCode::kLinkFailure);
    return;
  }
  if (locked != LockStatus::kOk) {
    list.Fail("lock", FormatText<23827>(serial, lock.File().string()), std::string(Text<23828>()),
              ExitCode::kLinkFailure);
    return;
  }
  list.Ok("lock", FormatText<23829>(serial));
  OpenRefusal refusal;
  if (OpenProgrammer(link, serial, &refusal) == kNoUsbHandle) {
    list.Fail("programmer", FormatText<23830>(serial, OpenRefusalReason(refusal, link.Port())),
              std::string(Text<23831>()), ExitCode::kLinkFailure);
    return;
  }
  const std::string version =
      link.version == 0 ? std::string(Text<9103>()) : std::to_string(static_cast<unsigned>(link.version));
  list.Ok("programmer", FormatText<23832>(serial, version, link.EffectiveBufferSize()));
  ChipSignature signature;
  const Settings settings = LoadSettings();
  const SpmPresets presets{settings.loginRepeats, settings.loginDelay, settings.masterRate};
  if (const LinkStatus s = ReadEveryGroup(link, presets, signature); s != LinkStatus::kOk) {
    list.Fail("signature", FormatText<23833>(serial, Text(LinkStatusMessage(s))), std::string(Text<23834>()),
              ExitCode::kLinkFailure);
  } else {
    // As the chip table spells them, and as sign shows them.
    const ChipSignature n = NormaliseSignature(signature);
    list.Ok(
        "signature",
        FormatText<23835>(serial, Words(n, ChipSignature::kUocGroup), Words(n, ChipSignature::kLeaderGroup),
                          Words(n, ChipSignature::kUoc3Group), Words(n, ChipSignature::kTopPainterGroup),
                          Words(n, ChipSignature::kTopFighterGroup)));
  }
  LeaveProgrammer(link, clock);
}

void CheckProgrammers(Checklist& list, const CliOptions& options, const ChipDatabase& database,
                      const CliStreams& streams) {
  RunClock clock;
  std::string portError;
  NamedPort named = MakeNamedPort(options.programmer, database, clock, portError);
  if (named.port == nullptr) {
    list.Fail("usb", FormatText<23836>(options.programmer, portError), std::string(Text<23837>()),
              ExitCode::kLinkFailure);
    return;
  }
  clock.UseVirtualTime(named.sim != nullptr && !named.sim->Timing().enabled);
  UsbPort& port = *named.port;
  ProgrammerLink link(port, clock);
  ExchangeLogger exchanges(*streams.diagnostics);
  TraceInto(link, exchanges, *streams.diagnostics);

  std::uint32_t count = 0;
  if (port.CountDevices(count) != UsbResult::kOk) {
    list.Fail("usb", Trimmed(port.LastError()), std::string(Text<23838>()), ExitCode::kLinkFailure);
    return;
  }
  list.Ok("usb", named.sim != nullptr ? FormatText<23839>(count) : std::string(Text<23840>()));
  if (count == 0) {
    list.Fail("device", std::string(Text<23841>()), std::string(Text<23842>()), ExitCode::kLinkFailure);
    return;
  }
  const std::vector<AttachedProgrammer> attached = AttachedProgrammers(port);
  const std::string user = Groups().user;
  bool nodes = false;
  std::vector<UsbId> ruled;
  for (std::uint32_t index = 0; index < count; ++index) {
    DevicePlace place;
    const bool real = port.PlaceOf(index, place);
    const std::string where = real ? FormatText<23843>(Ids(place), place.bus, place.address)
                                   : FormatText<23844>(static_cast<unsigned>(index + 1));
    const auto ours = std::find_if(attached.begin(), attached.end(),
                                   [index](const AttachedProgrammer& a) { return a.index == index; });
    SerialBuffer raw{};
    if (ours != attached.end()) {
      list.Ok("device", FormatText<23845>(where, ours->serial));
    } else if (port.GetSerialString(index, raw) == UsbResult::kOk) {
      const std::string serial(raw.data());
      list.Fail("device", FormatText<23846>(where, serial, port.ModelPrefix()),
                Trimmed(PassedOver(serial, port.ModelPrefix())), ExitCode::kLinkFailure);
    } else {
      // Where the node is checked next, its check gives the fix.
      list.Fail("device", FormatText<23847>(where, real ? std::string() : " " + Trimmed(port.LastError())),
                {}, ExitCode::kLinkFailure);
    }
    if (real) {
      CheckUdevRule(list, place, ruled);
      CheckNode(list, place, user);
      nodes = true;
    }
  }
  if (nodes) CheckGroups(list);
  for (const AttachedProgrammer& programmer : attached)
    CheckProgrammer(list, link, clock, programmer, streams);
}

// Whether the file can be read and written, or made where it is to be.
void CheckFile(Checklist& list, const std::string& topic, const std::filesystem::path& file, TextId okText,
               TextId missingText) {
  std::error_code error;
  if (std::filesystem::exists(file, error)) {
    // Only a regular file is read back: a folder or a pipe in its place
    // fails every command that reads it, whatever its permissions say.
    if (const InputKind kind = KindOfInput(file); kind != InputKind::kRegular) {
      list.Fail(topic, FormatText<23869>(file.string(), std::string(Text(InputKindMessage(kind)))),
                FormatText<23870>(file.string()), ExitCode::kFileError);
      return;
    }
    const bool readable = ::access(file.c_str(), R_OK) == 0;
    const bool writable = ::access(file.c_str(), W_OK) == 0;
    if (readable && writable) {
      list.Ok(topic, FormatText(okText, {file.string()}));
    } else {
      list.Fail(topic, FormatText<23848>(file.string(), Text(readable ? TextId{23849} : TextId{23850})),
                FormatText<23851>(file.string()), ExitCode::kFileError);
    }
    return;
  }
  std::filesystem::path folder = file.parent_path();
  while (!folder.empty() && !std::filesystem::exists(folder, error) && folder != folder.parent_path()) {
    folder = folder.parent_path();
  }
  if (::access(folder.c_str(), W_OK | X_OK) == 0) {
    list.Ok(topic, FormatText(missingText, {file.string()}));
  } else {
    list.Fail(topic, FormatText<23852>(file.string(), folder.string()), FormatText<23853>(folder.string()),
              ExitCode::kFileError);
  }
}

std::size_t RecordLines(const ChipDatabase& database, std::size_t begin, std::size_t end) {
  const auto bytes = database.Bytes();
  std::size_t lines = 0;
  for (std::size_t i = begin; i < end && i < bytes.size(); ++i) {
    if (bytes[i] == '\n') ++lines;
  }
  if (end > begin && end <= bytes.size() && bytes[end - 1] != '\n') ++lines;
  return lines;
}

void CheckChipTables(Checklist& list, const CliOptions& options, ChipTables& tables) {
  std::vector<ChipTableFile> files;
  if (options.chipdb) {
    if (LoadChipTableInstead(*options.chipdb, tables) != ChipDbStatus::kOk) {
      list.Fail("chip-table", FormatText<23854>(options.chipdb->string(), std::string(Text<23855>())),
                std::string(Text<23856>()), ExitCode::kFileError);
      return;
    }
  } else {
    files = DefaultChipTableFiles();
    if (LoadChipTables(files, tables) != ChipDbStatus::kOk) {
      list.Fail("chip-table", FormatText<23854>(std::string(Text<23864>()), std::string(Text<23855>())),
                std::string(Text<23856>()), ExitCode::kFileError);
      return;
    }
  }
  const std::size_t size = tables.database.Size();
  for (std::size_t i = 0; i < tables.layers.size(); ++i) {
    const ChipTables::Layer& layer = tables.layers[i];
    const std::size_t end = i + 1 < tables.layers.size() ? tables.layers[i + 1].begin : size;
    const auto records = static_cast<unsigned>(RecordLines(tables.database, layer.begin, end));
    std::string name = layer.source == ChipTableSource::kBuiltIn ? std::string(Text<23864>())
                       : layer.source == ChipTableSource::kFile  ? options.chipdb->string()
                                                                 : std::string();
    for (const ChipTableFile& file : files) {
      if (file.source == layer.source) name = file.path.string();
    }
    std::string skipped;
    std::string why;
    for (const ChipTableNote& note : tables.notes) {
      if (note.file.string() != name || note.line == 0) continue;
      skipped += (skipped.empty() ? "" : ", ") + std::to_string(note.line);
      if (why.empty()) why = ChipTableNoteText(note);
    }
    if (skipped.empty()) {
      list.Ok("chip-table", FormatText<23857>(name, records));
    } else {
      list.Warn("chip-table", FormatText<23858>(name, records, skipped, Trimmed(why)),
                std::string(Text<23859>()));
    }
  }
  // A table that could not be read at all has no layer of its own.
  for (const ChipTableNote& note : tables.notes) {
    if (note.line != 0) continue;
    list.Fail("chip-table", FormatText<23854>(note.file.string(), Trimmed(ChipTableNoteText(note))),
              FormatText<23851>(note.file.string()), ExitCode::kFileError);
  }
}

}  // namespace

int RunDoctorCommand(const CliOptions& options, const CliStreams& streams) {
  Checklist list;
  ChipTables tables;
  CheckChipTables(list, options, tables);
  CheckProgrammers(list, options, tables.database, streams);
  CheckFile(list, "settings", SettingsStorePath(), TextId{23860}, TextId{23861});
  CheckFile(list, "history", HistoryFilePath(), TextId{23862}, TextId{23863});
  const std::string report = options.json ? list.Json() : list.Report();
  std::fwrite(report.data(), 1, report.size(), streams.out);
  std::fflush(streams.out);
  streams.diagnostics->FileOnly({}, list.Report());
  return list.Exit();
}

}  // namespace korvane::cli
