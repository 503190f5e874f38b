// QvException: the fault kind carried out of a guarded section.
#include "QvException.h"

void QvException::clear()
{
    m_code = 0;
}
