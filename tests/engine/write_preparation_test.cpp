// The preparation of a Write or Verify: every question comes before the chip
// is written, each decline takes the aborted ending, and writing disabled
// saves the prepared image instead.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/operation_frame.h"
#include "frame_fixture.h"

namespace korvane::test {
namespace {

// Runs PrepareWriteOrVerify against a scripted operator and a made-up chip family, and compares
// the whole operator log, the returned status and the recorded outcome. A test picks a BIN file,
// adjusts the presets and the fixture's fields, scripts the answers and then calls Prepare, so all
// of that has to be in place before the call. The hooks built by Checks return the fixture's
// fields and count their own calls, which shows how far the preparation got. An empty result means
// that the command may go on to the chip, while a status means that it has already ended.
constexpr const char* kUocLoaded =
    "Loading BIN-file... Complete. Length 397312 bytes. File signature matches: UOC-A.\r\n";
// No line end follows the last line, and that line is also the status text expected after every
// decline.
constexpr const char* kAborted = "---\r\nOperation aborted!";

// A family shaped like UOC / UOC+, with hooks that record what the frame asked.
class PreparationTest : public FrameFixture {
 public:
  // Starting from presets that raise no question means that a test sets only the mismatch it is
  // about.
  PreparationTest() { MatchingPresets(); }

  // Presets of a chip that takes the "UOC-A" image as it is.
  void MatchingPresets() {
    op.presets.codeSize = kUocCodeSize;
    op.presets.charSize = 9216;
    op.presets.teletext = true;
    op.presets.writeDisabled = false;
  }

  // The hooks capture this, so they read the fixture's fields when they are called, not when
  // Checks runs. A test can therefore change a field at any time before Prepare.
  FamilyChecks Checks() {
    FamilyChecks checks{.mask = kFamilyUoc,
                        .hasSizes = true,
                        .codeSizeWord = 1,
                        .charSizeWord = 2,
                        .p26Word = 3,
                        .writeNeedsSizes = true,
                        .capacityTexts = {TextId{10310}, TextId{10311}, TextId{10312}},
                        .dumpImageSize = 0x61000};
    checks.readChipSignature = [this](ChipSignature& chip) {
      // Counted before the status is returned, so a read that fails counts as well.
      ++signatureReads;
      chip.words[0] = 0x4242;
      return signatureStatus;
    };
    // Inside the lambda the name means the fixture's field, not the hook of the same name being
    // assigned.
    checks.featuresDiffer = [this](const ChipSignature&, const ChipSignature&) { return featuresDiffer; };
    // Only the result is faked here; the image itself is left as it was.
    checks.autopatch = [this](const ChipSignature&, const ChipSignature&, const ScanResult&, bool) {
      return patch;
    };
    checks.keepChipWords = [this](const ChipSignature& chip, bool, bool) {
      ++keeps;
      // Leaves a visible trace in the image: the low byte of 0x4242, so 0x42, which the dump test
      // looks for at the same offset in the saved file.
      context.fileImage[0x409FE] = static_cast<std::uint8_t>(chip.words[0] & 0xFF);
    };
    return checks;
  }

  // The Preparation is local and only its mismatch flag is copied out, so a test that needs
  // another part of it has to copy that here too. The command is pended first, because the
  // preparation is not told it as an argument.
  std::optional<LinkStatus> Prepare(OperatorCommand command) {
    Pend(command);
    Preparation prepared;
    auto end = PrepareWriteOrVerify(context, Checks(), prepared);
    accepted = prepared.familyMismatchAccepted;
    return end;
  }

  // The first three fields are what the hooks answer and are set before Prepare; the last three
  // record what happened and are read after it.
  LinkStatus signatureStatus = LinkStatus::kOk;
  bool featuresDiffer = false;
  PatchOutcome patch = PatchOutcome::kNotNeeded;
  int signatureReads = 0;
  int keeps = 0;
  bool accepted = false;
};

// One row of the decline table. The kind defaults to an abort, so only the row whose file does not
// load names another one.
struct DeclineCase {
  const char* name;
  std::function<void(PreparationTest&)> setUp;  // file, presets and the scripted answers
  std::string log;                              // the whole log
  // 0 for a command that ends at the file or its family, 1 for one that ends later, which pins the
  // chip's signature being read between those two stages.
  int signatureReads;
  OutcomeKind kind = OutcomeKind::kAborted;
};

TEST_F(PreparationTest, EveryDeclinedQuestionTakesTheAbortedEndingBeforeTheChipIsWritten) {
  // A std::string, because the rows join it with literals using +, which two plain character
  // pointers do not allow.
  const std::string uoc = kUocLoaded;
  const std::vector<DeclineCase> cases = {
      {"a file that does not load",
       [](PreparationTest& t) { t.UseBinFile(std::vector<std::uint8_t>(100, 0xFF)); },
       "Loading BIN-file... Complete. Length 100 bytes. Unsupported file type! \r\n" + std::string(kAborted),
       0, OutcomeKind::kFileFailed},
      {"an image of another family",
       [](PreparationTest& t) {
         t.UseBinFile(LeaderImage(kLeaderWords));
         t.op.Script(Prompt::kBadSignature, Answer::kNo);
       },
       "Loading BIN-file... Complete. Length 65536 bytes. File signature matches: LEADER-A.\r\n"
       "File type does not match the type of chip!\r\n" +
           std::string(kAborted),
       0},
      {"an image of this family without sizes, for a Write",
       [](PreparationTest& t) {
         t.UseBinFile(UocGroupImage(kNoSizeWords));
         t.op.Script(Prompt::kBadSignature, Answer::kTimeout);
       },
       "Loading BIN-file... Complete. Length 397312 bytes. File signature matches: UOC-Z.\r\n"
       "File type does not match the type of chip!\r\n" +
           std::string(kAborted),
       0},
      {"a chip smaller than the file",
       [](PreparationTest& t) {
         // Two shortages at once, code memory and P26, give two lines in the log but a single
         // question.
         t.UseBinFile(UocGroupImage(kUocWords));
         t.op.presets.codeSize = 0x10000;
         t.op.presets.teletext = false;
         t.op.Script(Prompt::kSizeMismatch, Answer::kNo);
       },
       uoc +
           "\r\nCode memory in chip less than code memory in file!\r\nP26 memory not present in chip!\r\n"
           "Continue? No. \r\n\r\n" +
           kAborted,
       1},
      {"chip features that differ",
       [](PreparationTest& t) {
         t.UseBinFile(UocGroupImage(kUocWords));
         t.featuresDiffer = true;
         t.op.Script(Prompt::kSizeMismatch, Answer::kTimeout);
       },
       uoc + "\r\nChip features and file features are different!\r\nContinue? No. \r\n\r\n" + kAborted, 1},
      {"an image that cannot be patched",
       [](PreparationTest& t) {
         t.UseBinFile(UocGroupImage(kUocWords));
         t.patch = PatchOutcome::kNotFound;
         t.op.Script(Prompt::kUnpatchable, Answer::kNo);
       },
       uoc + "Dump can't be patched! Continue? No. \r\n\r\n" + kAborted, 1},
      {"writing disabled and the dump declined",
       [](PreparationTest& t) {
         t.UseBinFile(UocGroupImage(kUocWords));
         t.op.presets.writeDisabled = true;
         t.op.Script(Prompt::kDumpFile, Answer::kCancel);
       },
       uoc + "Save a memory dump? No. \r\n" + kAborted, 1},
  };
  for (const DeclineCase& c : cases) {
    SCOPED_TRACE(c.name);
    op.ClearLog();
    // All rows share one fixture, so counts and hook answers from the row before must be cleared
    // before setUp applies its own.
    signatureReads = 0;
    featuresDiffer = false;
    patch = PatchOutcome::kNotNeeded;
    c.setUp(*this);
    const auto end = Prepare(OperatorCommand::kWrite);
    ASSERT_TRUE(end.has_value());
    // A decline is no link error: the status stays kOk, and the outcome's kind is what tells an
    // abort from a file failure.
    EXPECT_EQ(*end, LinkStatus::kOk);
    EXPECT_EQ(op.Log(), c.log);
    EXPECT_EQ(op.StatusText(), "Operation aborted!");
    EXPECT_EQ(context.outcome.kind, c.kind);
    EXPECT_EQ(signatureReads, c.signatureReads);
    EXPECT_TRUE(op.ScriptDone());
    // Undoes the row's preset changes, such as the 0x10000 code size, which would otherwise raise
    // questions in the rows after it.
    MatchingPresets();
  }
}

// Accepting the foreign family also answers the later question: "Continue? Yes." appears in the
// log although no answer to kSizeMismatch was scripted.
TEST_F(PreparationTest, AnAcceptedImageOfAnotherFamilyListsTheDifferencesButAsksOnce) {
  UseBinFile(LeaderImage(kLeaderWords));
  featuresDiffer = true;
  op.Script(Prompt::kBadSignature, Answer::kYes);
  EXPECT_FALSE(Prepare(OperatorCommand::kWrite).has_value());
  EXPECT_EQ(op.Log(),
            "Loading BIN-file... Complete. Length 65536 bytes. File signature matches: LEADER-A.\r\n"
            "File type does not match the type of chip!\r\n"
            "\r\nP26 memory not present in chip!\r\nChip features and file features are different!\r\n"
            "Continue? Yes. \r\n\r\n");
  EXPECT_TRUE(accepted);
  EXPECT_TRUE(op.ScriptDone());
  EXPECT_EQ(keeps, 1);
}

// Everything that makes a Write ask is set up here and no answer is scripted. The failed patch is
// still reported, but without "Continue?", and the chip's words still go into the image.
TEST_F(PreparationTest, AVerifyAsksNothingAboutSizesPatchesOrDumps) {
  UseBinFile(UocGroupImage(kNoSizeWords));
  op.presets.codeSize = 0;
  op.presets.writeDisabled = true;
  featuresDiffer = true;
  patch = PatchOutcome::kNotFound;
  EXPECT_FALSE(Prepare(OperatorCommand::kVerify).has_value());
  EXPECT_EQ(op.Log(),
            "Loading BIN-file... Complete. Length 397312 bytes. File signature matches: UOC-Z.\r\n"
            "Dump can't be patched! \r\n\r\n");
  EXPECT_EQ(signatureReads, 1);
  EXPECT_EQ(keeps, 1);
}

// The log stops after the load line, without the aborted ending, and keepChipWords must not run on
// words from a failed read.
TEST_F(PreparationTest, AFailedSignatureReadEndsTheCommandWithItsStatusAndNoText) {
  UseBinFile(UocGroupImage(kUocWords));
  signatureStatus = LinkStatus::kBusFailure;
  const auto end = Prepare(OperatorCommand::kWrite);
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(*end, LinkStatus::kBusFailure);
  EXPECT_EQ(op.Log(), kUocLoaded);
  EXPECT_EQ(context.outcome.kind, OutcomeKind::kFailed);
  EXPECT_EQ(keeps, 0);
}

TEST_F(PreparationTest, WritingDisabledSavesThePreparedImageInsteadOfWriting) {
  UseBinFile(UocGroupImage(kUocWords));
  op.presets.writeDisabled = true;
  const std::filesystem::path dump = TempPath("dump.bin");
  op.Script(Prompt::kDumpFile, Answer::kWrite, dump);
  const auto end = Prepare(OperatorCommand::kWrite);
  // A status although nothing went wrong: an empty result would let the caller carry on with the
  // write.
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(*end, LinkStatus::kOk);
  EXPECT_EQ(op.Log(),
            std::string(kUocLoaded) +
                "Save a memory dump? Yes. \r\nWrite to file... Completed.\r\n---\r\n\r\nOperation complete.");
  const std::vector<std::uint8_t> saved = ReadFile(dump);
  // Fatal on purpose, since the index 0x409FE and the comparison below rely on this length.
  // 0x61000 is 397312, the size of the loaded file.
  ASSERT_EQ(saved.size(), 0x61000U);
  // The file carries the chip's own words that the family put into the image.
  EXPECT_EQ(saved[0x409FE], 0x42);
  EXPECT_TRUE(std::equal(saved.begin(), saved.end(), context.fileImage.begin()));
  EXPECT_EQ(context.dumpFileName, dump);
  EXPECT_EQ(context.outcome.kind, OutcomeKind::kCompleted);
  EXPECT_EQ(context.outcome.filesWritten, std::vector<std::filesystem::path>{dump});
}

// Both rows agree to the dump and then fail to save it, one by the operator's choice and one by
// the file system, so the log ending is the same but the outcome kind differs.
TEST_F(PreparationTest, ADumpThatIsNotSavedAbortsAndLeavesAnExistingFileAlone) {
  struct Case {
    const char* name;
    bool exists;
    Answer overwrite;  // asked only when the file exists
    std::string tail;
    OutcomeKind kind;
  };
  const std::vector<Case> cases = {
      {"overwrite declined", true, Answer::kNo, "Write to file... File exist, overwrite? No. Aborted.\r\n",
       OutcomeKind::kAborted},
      {"folder missing", false, Answer::kYes, "Write to file... Can't create file!\r\n",
       OutcomeKind::kFileFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    op.ClearLog();
    UseBinFile(UocGroupImage(kUocWords));
    op.presets.writeDisabled = true;
    const std::filesystem::path dump =
        c.exists ? TempPath("old.bin") : TempPath("no-such-folder") / "dump.bin";
    const std::vector<std::uint8_t> old = {1, 2, 3};
    if (c.exists) WriteFile(dump, old);
    op.Script(Prompt::kDumpFile, Answer::kWrite, dump);
    // Scripted only for the existing file; the kYes in the other row is never used, because
    // creating that file fails without a question.
    if (c.exists) op.Script(Prompt::kOverwrite, c.overwrite);
    const auto end = Prepare(OperatorCommand::kWrite);
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(op.Log(), std::string(kUocLoaded) + "Save a memory dump? Yes. \r\n" + c.tail + kAborted);
    if (c.exists) {
      EXPECT_EQ(ReadFile(dump), old);
    }
    // Checks the missing-folder row only: the failed save must not leave a file behind.
    EXPECT_FALSE(!c.exists && std::filesystem::exists(dump));
    EXPECT_EQ(context.outcome.kind, c.kind);
    EXPECT_TRUE(op.ScriptDone());
  }
}

}  // namespace
}  // namespace korvane::test
