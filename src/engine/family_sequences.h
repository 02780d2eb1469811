#pragma once
// The chip-family sequences behind Read, Blank, Erase, Write and Verify. Each
// reads the pending command from the context itself, resets the watchdog at
// least once per block or login attempt, returns early on a stop request and
// returns kOk when the command completed or ended in an orderly way (it has
// already told the operator why).

#include "core/status_codes.h"
#include "engine/engine_context.h"

namespace korvane {

// Family masks as the dispatch passes them.
inline constexpr unsigned kMaskUoc = 1;
inline constexpr unsigned kMaskPainter1 = 2;
inline constexpr unsigned kMaskPainter2 = 4;
inline constexpr unsigned kMaskLeader = 8;
inline constexpr unsigned kMaskUoc3 = 16;
inline constexpr unsigned kMaskTopPainter = 32;
inline constexpr unsigned kMaskTopFighter = 64;

// UOC / UOC+, Painter-I and Painter-II (mask 1, 2 or 4).
LinkStatus RunUocSequence(EngineContext& context, unsigned mask);
// UOC-Leader (mask 8).
LinkStatus RunLeaderSequence(EngineContext& context, unsigned mask);
// UOC-III / UOC-V (mask 16); the only family with Erase.
LinkStatus RunUoc3Sequence(EngineContext& context, unsigned mask);
// UOC-Top Painter (mask 32).
LinkStatus RunTopPainterSequence(EngineContext& context, unsigned mask);
// UOC-Top Fighter 80K (mask 64).
LinkStatus RunTopFighterSequence(EngineContext& context, unsigned mask);

}  // namespace korvane
