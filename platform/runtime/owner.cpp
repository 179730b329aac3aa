#include "platform/runtime/owner.h"

#include "platform/runtime/resource_ledger.h"
#include "platform/runtime/test_hooks.h"

namespace platform {
namespace {
// Constant-initialised, so that they count from the first creation of any start-up code on.
constinit ResourceLedger blockLedger;
constinit ResourceLedger paletteLedger;
}  // namespace

ResourceLedger& LedgerOf(Resource kind) { return kind == Resource::Palette ? paletteLedger : blockLedger; }

void FailAfter(Resource kind, long successes) { LedgerOf(kind).FailAfter(successes); }

}  // namespace platform
