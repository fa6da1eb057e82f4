#include "foundation/ZSelector.h"

// The destructors are defined here so each class's virtual table is emitted in
// one unit instead of every unit that includes the header.
ZSelectorBase::~ZSelectorBase() = default;

ZSelector::~ZSelector() = default;

ZSelectorWithTarget::ZSelectorWithTarget(const ZObject* target) noexcept : ZSelectorObjectTarget(target) {}

ZSelectorWithTarget::~ZSelectorWithTarget() = default;
