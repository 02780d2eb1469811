// Placeholder until this family's sequence lands: the command ends without
// chip access, as a chip type without a sequence does.
#include "engine/family_sequences.h"

namespace korvane {

LinkStatus RunLeaderSequence(EngineContext& /*context*/, unsigned /*mask*/) { return LinkStatus::kOk; }

}  // namespace korvane
