// BridgeState: the checks that the bridge state, or its live mesh, is forgotten, for the tests
// of clear and init.
#pragma once

// Expects every member of YaldirHelper's state, the version aside, to be 0, null or false.
void expectBridgeStateCleared();
// The same for the live mesh's members alone.
void expectMeshCleared();
