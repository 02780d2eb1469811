#include "engine/write_preparation.h"

#include "engine/dump_saving.h"
#include "engine/image_loading.h"
#include "engine/log_line_end.h"
#include "engine/operation_frame.h"
#include "engine/operator_prompts.h"
#include "engine/signature_scan.h"

namespace korvane {

namespace {

// Returns the status it was given, so a caller can record the failure and leave in one statement.
LinkStatus StepFailed(EngineContext& context, LinkStatus status) {
  context.outcome.kind = OutcomeKind::kFailed;
  context.outcome.status = status;
  return status;
}

bool FamilyFits(const FamilyChecks& checks, bool write, const ScanResult& scan) {
  // This is equality and not a bit test: an image that shows this family together with another
  // does not fit.
  if (scan.Families() != checks.mask) return false;
  if (!write || !checks.writeNeedsSizes || !checks.hasSizes) return true;
  // For a Write, a code or char size of 0 counts as undeclared and so as a misfit. The P26 word is
  // not tested, because 0 is a valid value there.
  return scan.words[checks.codeSizeWord] != 0 && scan.words[checks.charSizeWord] != 0;
}

}  // namespace

// Hands the answer back unchanged, so a prompt can be wrapped in the call.
bool EchoAnswer(EngineContext& context, bool answer) {
  context.console.AppendLog(answer ? Text<9201>() : Text<9202>());
  return answer;
}

std::optional<LinkStatus> LoadAndCheckFamily(EngineContext& context, const FamilyChecks& checks, bool write,
                                             Preparation& prepared) {
  // Clears what an earlier use left behind; an old familyMismatchAccepted would suppress the size
  // question.
  prepared = Preparation{};
  if (LoadImageFile(context, LoadImageOptions{.report = false, .print = true}, &prepared.image,
                    &prepared.scan) != ImageLoad::kLoaded) {
    context.console.AppendLog(kLineEnd);
    const LinkStatus ended = AbortedEnding(context);
    // Set after AbortedEnding so that kFileFailed stands, whatever kind the ending recorded.
    context.outcome.kind = OutcomeKind::kFileFailed;
    return ended;
  }
  context.console.AppendLog(kLineEnd);
  context.outcome.scan = prepared.scan;
  if (FamilyFits(checks, write, prepared.scan)) return std::nullopt;
  context.console.AppendLog(Text<9153>());
  const bool accepted = WithPromptOpen(
      context, [](OperatorPrompts& p, const StopFlag& stop) { return p.PromptBadSignature(stop); });
  if (!accepted) return AbortedEnding(context);
  prepared.familyMismatchAccepted = true;
  return std::nullopt;
}

std::uint32_t CapacityFlags(EngineContext& context, const FamilyChecks& checks, const ScanResult& scan) {
  if (!checks.hasSizes) return 0;
  std::uint32_t flags = 0;
  // Only a preset that is too small counts: 65536 against a declared 98304 sets the flag, the
  // reverse does not.
  if (context.panel.ReadCodeSize() < scan.words[checks.codeSizeWord]) flags |= kMismatchCodeSmaller;
  if (context.panel.ReadCharSize() < scan.words[checks.charSizeWord]) flags |= kMismatchCharSmaller;
  const std::uint32_t teletext = context.panel.ReadTeletext() ? 1 : 0;
  // A difference in either direction sets the flag, P26 chosen but not declared as well as
  // declared but not chosen.
  if (teletext != scan.words[checks.p26Word]) flags |= kMismatchNoP26;
  return flags;
}

std::optional<LinkStatus> AskCapacity(EngineContext& context, const FamilyChecks& checks, std::uint32_t flags,
                                      bool familyMismatchAccepted) {
  if (flags == 0) return std::nullopt;
  OperatorConsole& console = context.console;
  console.AppendLog(kLineEnd);
  // The order must match capacityTexts, since one index serves both.
  const std::array<std::uint32_t, 3> sizeFlags = {kMismatchCodeSmaller, kMismatchCharSmaller, kMismatchNoP26};
  for (std::size_t i = 0; i < sizeFlags.size(); ++i) {
    if ((flags & sizeFlags[i]) == 0) continue;
    console.AppendLog(Text(checks.capacityTexts[i]));
    console.AppendLog(kLineEnd);
  }
  if ((flags & kMismatchFeatures) != 0) {
    console.AppendLog(Text<9154>());
    console.AppendLog(kLineEnd);
  }
  console.AppendLog(Text<10018>());
  // The operator has already taken a file of another family; asking again
  // about its sizes would only repeat that question.
  const bool yes =
      familyMismatchAccepted || WithPromptOpen(context, [flags](OperatorPrompts& p, const StopFlag& stop) {
        return p.PromptSizeMismatch(flags, stop);
      });
  // After an accepted family mismatch this logs a yes although no prompt was opened.
  EchoAnswer(context, yes);
  console.AppendLog(kLineEnd);
  console.AppendLog(kLineEnd);
  if (!yes) return AbortedEnding(context);
  return std::nullopt;
}

std::optional<LinkStatus> HandleUnpatchable(EngineContext& context, bool write) {
  OperatorConsole& console = context.console;
  console.AppendLog(Text<10017>());
  // A Verify leaves the chip's memory as it is, so the missing patch point is only logged and the
  // comparison goes on.
  if (!write) {
    console.AppendLog(kLineEnd);
    console.AppendLog(kLineEnd);
    return std::nullopt;
  }
  console.AppendLog(Text<10018>());
  const bool yes = EchoAnswer(context, WithPromptOpen(context, [](OperatorPrompts& p, const StopFlag& stop) {
                                return p.PromptUnpatchable(stop);
                              }));
  console.AppendLog(kLineEnd);
  console.AppendLog(kLineEnd);
  if (!yes) return AbortedEnding(context);
  return std::nullopt;
}

std::optional<LinkStatus> OfferDumpInsteadOfWrite(EngineContext& context, std::uint32_t imageSize) {
  // Past this line each path returns a status, so with writing disabled the command ends here, in
  // a saved file or an abort.
  if (!context.panel.ReadWriteDisabled()) return std::nullopt;
  context.console.AppendLog(Text<10410>());
  std::filesystem::path& dumpFile = context.dumpFileName;
  const bool save =
      EchoAnswer(context, WithPromptOpen(context, [&dumpFile](OperatorPrompts& p, const StopFlag& stop) {
                   return p.PromptDumpFile(dumpFile, stop);
                 }));
  context.console.AppendLog(kLineEnd);
  if (!save) return AbortedEnding(context);
  const FileError saved = SaveImageAsBin(context, imageSize);
  if (saved != FileError::kOk) {
    const LinkStatus ended = AbortedEnding(context);
    // A declined overwrite is the operator's choice; anything else is a file that could not be written.
    if (saved != FileError::kInvalidFormat) context.outcome.kind = OutcomeKind::kFileFailed;
    return ended;
  }
  context.console.AppendLog(Text<9151>());
  return CompletionEnding(context);
}

std::optional<LinkStatus> PrepareWriteOrVerify(EngineContext& context, const FamilyChecks& checks,
                                               Preparation& prepared) {
  const bool write = context.Pending() == OperatorCommand::kWrite;
  if (auto end = LoadAndCheckFamily(context, checks, write, prepared)) return end;
  std::uint32_t flags = write ? CapacityFlags(context, checks, prepared.scan) : 0;
  if (checks.readChipSignature) {
    const LinkStatus status = checks.readChipSignature(prepared.chip);
    if (status != LinkStatus::kOk) return StepFailed(context, status);
    // With writing disabled nothing later reads the chip, so these words are
    // the one check that a chip answered. The image saved holds them: without
    // a chip it is a file made for none, and must not replace one that may be good.
    if (write && context.panel.ReadWriteDisabled()) {
      if (!context.outcome.noChip && SignatureIsUniform(prepared.chip)) WarnNoChipAnswered(context);
      if (context.outcome.noChip) return NothingSavedEnding(context);
    }
  }
  if (write) {
    if (checks.featuresDiffer && checks.featuresDiffer(prepared.image, prepared.chip))
      flags |= kMismatchFeatures;
    if (auto end = AskCapacity(context, checks, flags, prepared.familyMismatchAccepted)) return end;
  }
  if (checks.autopatch) {
    const PatchOutcome patch = checks.autopatch(prepared.image, prepared.chip, prepared.scan, write);
    prepared.patched = patch == PatchOutcome::kPatched;
    if (patch == PatchOutcome::kNotFound) {
      if (auto end = HandleUnpatchable(context, write)) return end;
    }
  }
  if (checks.keepChipWords) checks.keepChipWords(prepared.chip, write, prepared.patched);
  if (write) {
    if (auto end = OfferDumpInsteadOfWrite(context, checks.dumpImageSize)) return end;
  }
  return std::nullopt;
}

}  // namespace korvane
