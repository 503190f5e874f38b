// QvMeshStages: what is done to each placed mesh between its reading and its writing, in order,
// over the mesh held whole (QvIndexedMesh). With no stage, nothing is held: the writers stream
// each file as they read it, and their bytes are what they always were.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "QvIndexedMesh.h"

class QvMeshStages {
public:
    // Changes the mesh in place, on up to workers threads (0 or 1: the calling one); false when
    // it cannot, the mesh then left out of the output.
    using Stage = std::function<bool(QvIndexedMesh& mesh, int workers)>;

    void add(Stage stage) { m_stages.push_back(std::move(stage)); }
    void clear() { m_stages.clear(); }
    bool empty() const { return m_stages.empty(); }
    // Each stage in order, up to the first that gives false; whether all gave true.
    bool apply(QvIndexedMesh& mesh, int workers) const;

private:
    std::vector<Stage> m_stages;
};
