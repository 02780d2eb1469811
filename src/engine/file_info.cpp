/*
 * Runs the image loader in report mode and turns its result into the command's outcome; a failed
 * load shows there, not in the returned status.
 */
#include "engine/file_info.h"

#include "engine/image_loading.h"

namespace korvane {

LinkStatus RunFileInfo(EngineContext& context) {
  ScanResult scan;
  const ImageLoad loaded =
      LoadImageFile(context, LoadImageOptions{.report = true, .print = true}, nullptr, &scan);
  context.outcome.scan = scan;
  context.outcome.status = LinkStatus::kOk;
  context.outcome.kind = loaded == ImageLoad::kLoaded ? OutcomeKind::kCompleted : OutcomeKind::kFileFailed;
  return LinkStatus::kOk;
}

}  // namespace korvane
