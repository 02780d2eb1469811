#include "engine/signature_scan.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "chipdb/identify.h"
#include "core/text_table.h"
#include "engine/log_line_end.h"
#include "link/bus_scripts.h"
#include "link/chip_memory.h"

namespace korvane {

namespace {

constexpr std::uint32_t kProgressSteps = 5;
struct ScanGroup {
  std::size_t firstWord;
  FamilyMask families;
  TextId name;
  SignScanPresets bit;
};

constexpr ScanGroup kScanGroups[] = {
    {ChipSignature::kUocGroup, kFamilyUoc | kFamilyPainter1 | kFamilyPainter2, TextId{10070}, kScanUocGroup},
    {ChipSignature::kLeaderGroup, kFamilyLeader, TextId{10071}, kScanLeader},
    {ChipSignature::kUoc3Group, kFamilyUoc3, TextId{10072}, kScanUoc3},
    {ChipSignature::kTopPainterGroup, kFamilyTopPainter, TextId{10073}, kScanTopPainter},
    {ChipSignature::kTopFighterGroup, kFamilyTopFighter, TextId{10074}, kScanTopFighter},
};

constexpr std::uint16_t kErasedWord = 0xFFFF;

// Takes eight words from the Painter group on, so it covers both Top groups only while the Fighter
// group directly follows. Any nonzero word counts, 0xFFFF included.
bool AnyTopWord(const ChipSignature& signature) {
  const auto* first = signature.words.begin() + ChipSignature::kTopPainterGroup;
  return std::any_of(first, first + 8, [](std::uint16_t w) { return w != 0; });
}

void ZeroGroup(ChipSignature& signature, std::size_t group) {
  std::fill_n(signature.words.begin() + static_cast<std::ptrdiff_t>(group), 4, std::uint16_t{0});
}

// Both UOC-Top families answer the same read; a group the caller did not ask
// for must not match, so its words are dropped.
void KeepTopGroups(ChipSignature& signature, bool keepPainter, bool keepFighter) {
  if (!keepPainter) ZeroGroup(signature, ChipSignature::kTopPainterGroup);
  if (!keepFighter) ZeroGroup(signature, ChipSignature::kTopFighterGroup);
}

// Steps 4 to 9: the reads, with the progress between them.
LinkStatus ReadEnabledGroups(EngineContext& context, SignScanPresets groups, ChipSignature& signature) {
  ProgrammerLink& link = context.link;
  const SpmPresets spm = context.panel.ReadSpmPresets();
  // The two reads share one prepared target, so the idle state is set only after the second.
  if ((groups & (kScanUocGroup | kScanLeader)) != 0) {
    LinkStatus status = PrepareUocTarget(link);
    if (status != LinkStatus::kOk) return status;
    if ((groups & kScanUocGroup) != 0) {
      status = ReadUocSignature(link, signature);
      if (status != LinkStatus::kOk) return status;
      context.console.SetProgress(1, kProgressSteps);
    }
    if ((groups & kScanLeader) != 0) {
      status = ReadLeaderSignature(link, signature);
      if (status != LinkStatus::kOk) return status;
    }
    status = SetIdleState(link);
    if (status != LinkStatus::kOk) return status;
  }
  context.console.SetProgress(2, kProgressSteps);

  bool topPresent = false;
  if ((groups & (kScanTopPainter | kScanTopFighter)) != 0) {
    const LinkStatus status = ReadTopSignature(link, spm, signature);
    if (status != LinkStatus::kOk) return status;
    // Must come before KeepTopGroups. With only Fighter and UOC-III enabled and a Painter in the
    // socket, the Painter words are zeroed next, yet they still have to hold back the UOC-III
    // login.
    topPresent = AnyTopWord(signature);
    KeepTopGroups(signature, (groups & kScanTopPainter) != 0, (groups & kScanTopFighter) != 0);
  }
  context.console.SetProgress(3, kProgressSteps);

  // The socket holds a UOC-Top chip already: the UOC-III login is not tried on it.
  if ((groups & kScanUoc3) != 0 && !topPresent) {
    const LinkStatus status = ReadUoc3Signature(link, spm, signature);
    if (status != LinkStatus::kOk) return status;
  }
  context.console.SetProgress(4, kProgressSteps);
  return LinkStatus::kOk;
}

bool AskManyChips(EngineContext& context) {
  return WithPromptOpen(context, [](OperatorPrompts& prompts, const StopFlag& stop) {
    prompts.PromptManyChips(stop);
    return true;
  });
}

bool AskNoChip(EngineContext& context) {
  return WithPromptOpen(context, [](OperatorPrompts& prompts, const StopFlag& stop) {
    prompts.PromptNoChip(stop);
    return true;
  });
}

}  // namespace

LinkStatus ScanSignatures(EngineContext& context, ChipSignature* signature, std::uint32_t mode,
                          ScanResult* result) {
  if (signature == nullptr) return LinkStatus::kInvalidParameters;
  OperatorConsole& console = context.console;
  const bool report = (mode & kScanReport) != 0;
  *signature = ChipSignature{};
  if (result != nullptr) *result = ScanResult{};

  console.SetProgress(0, kProgressSteps);
  console.SetStatusText(Text<10060>());
  if (report) console.AppendLog(Text<10061>());

  const SignScanPresets groups = context.panel.ReadSignScan() & kScanAllGroups;
  if (groups == 0) {
    console.AppendLog(Text<10064>());
    // Nothing was asked, so nothing answered.
    context.outcome.chipAnswered = false;
  } else {
    FamilyMask families = 0;
    std::string scanning(Text<10067>());
    bool first = true;
    for (const ScanGroup& group : kScanGroups) {
      if ((groups & group.bit) == 0) continue;
      families |= group.families;
      if (!first) scanning += Text<10068>();
      scanning += Text(group.name);
      first = false;
    }
    scanning += Text<10069>();
    if (report) console.AppendLog(scanning);

    const LinkStatus status = ReadEnabledGroups(context, groups, *signature);
    if (status != LinkStatus::kOk) return status;
    context.outcome.signature = *signature;
    context.outcome.signatureRead = true;
    context.outcome.chipAnswered = AnsweredFamilies(*signature) != 0;

    ScanResult found;
    IdentifySignature(context.database, *signature, families, report, (mode & kScanPrint) != 0, console,
                      &found, &context.outcome.chipNames);
    context.panel.ApplyAutoset(found);
    if (result != nullptr) *result = found;

    if (found.ManyFamilies()) {
      // Outside the report the command cycle tells the operator why it stops.
      if (!report) return LinkStatus::kOk;
      AskManyChips(context);
      console.SetStatusText(Text<10047>());
      console.AppendLog(Text<10048>());
      return LinkStatus::kOk;
    }
    if (found.Families() == 0 && SignatureIsUniform(*signature) && report) {
      context.outcome.noChip = true;
      console.AppendLog(Text<10049>());
      AskNoChip(context);
    }
  }

  console.SetProgress(kProgressSteps, kProgressSteps);
  if (report) {
    console.SetStatusText(Text<10045>());
    console.AppendLog(Text<10046>());
  }
  return LinkStatus::kOk;
}

LinkStatus CheckSignature(EngineContext& context, FamilyMask mask) {
  ProgrammerLink& link = context.link;
  ChipSignature signature;
  LinkStatus status = LinkStatus::kOk;
  if ((mask & (kFamilyUoc | kFamilyPainter1 | kFamilyPainter2)) != 0) {
    status = ReadUocSignature(link, signature);
    if (status != LinkStatus::kOk) return status;
  }
  if ((mask & kFamilyLeader) != 0) {
    status = ReadLeaderSignature(link, signature);
    if (status != LinkStatus::kOk) return status;
  }
  bool topPresent = false;
  const SpmPresets spm = context.panel.ReadSpmPresets();
  if ((mask & (kFamilyTopPainter | kFamilyTopFighter)) != 0) {
    status = ReadTopSignature(link, spm, signature);
    if (status != LinkStatus::kOk) return status;
    topPresent = AnyTopWord(signature);
    KeepTopGroups(signature, (mask & kFamilyTopPainter) != 0, (mask & kFamilyTopFighter) != 0);
  }
  if ((mask & kFamilyUoc3) != 0 && !topPresent) {
    status = ReadUoc3Signature(link, spm, signature);
    if (status != LinkStatus::kOk) return status;
  }
  context.outcome.chipAnswered = !SignatureIsUniform(signature);
  if (SignatureIsUniform(signature)) WarnNoChipAnswered(context);
  return status;
}

void WarnNoChipAnswered(EngineContext& context) {
  context.outcome.noChip = true;
  context.outcome.chipAnswered = false;
  std::string warning(Text<10227>());
  warning += kLineEnd;
  warning += kLineEnd;
  context.console.AppendLog(warning);
}

// One uneven group is enough for false: 0, 0, 0, 0 passes, while 5, 5, 5, 6 fails. The word count
// must be a multiple of four, or the last group would run past the array.
bool SignatureIsUniform(const ChipSignature& signature) {
  for (std::size_t group = 0; group < ChipSignature::kWordCount; group += 4) {
    const auto* words = signature.words.begin() + group;
    if (!std::all_of(words + 1, words + 4, [&](std::uint16_t w) { return w == words[0]; })) return false;
    if (group == ChipSignature::kUoc3Group && words[0] == kErasedWord) return false;
  }
  return true;
}

FamilyMask AnsweredFamilies(const ChipSignature& signature) {
  FamilyMask answered = 0;
  for (const ScanGroup& group : kScanGroups) {
    const std::size_t first = group.firstWord;
    const auto* words = signature.words.begin() + first;
    const bool alike = std::all_of(words + 1, words + 4, [&](std::uint16_t w) { return w == words[0]; });
    if (!alike || (first == ChipSignature::kUoc3Group && words[0] == kErasedWord)) answered |= group.families;
  }
  return answered;
}

}  // namespace korvane
