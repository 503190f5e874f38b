// QvMeshStages: the stages applied in order.
#include "QvMeshStages.h"

bool QvMeshStages::apply(QvIndexedMesh& mesh, int workers) const
{
    for (const Stage& stage : m_stages)
        if (!stage(mesh, workers))
            return false;
    return true;
}
