// BridgeState: the check that the bridge state is forgotten, for the tests of clear and init.
#pragma once

// Expects every member of YaldirHelper's state, the version aside, to be 0, null or false.
void expectBridgeStateCleared();
