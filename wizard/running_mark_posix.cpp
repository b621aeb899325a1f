/*
 * Outside Windows no mark is held; both members do nothing.
 */
#include "running_mark.h"

TRunningMark::TRunningMark() = default;

TRunningMark::~TRunningMark() = default;
