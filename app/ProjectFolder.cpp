#include "ProjectFolder.h"

bool OpenProjectFile(const QString& file)
{
    (void)file;
    return false;
}
