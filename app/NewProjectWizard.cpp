#include "NewProjectWizard.h"

bool ListsInitDone = false;

TfnewprojectADV::TfnewprojectADV(QWidget* owner)
    : QWidget(owner, Qt::Window)
{
    setWindowTitle(QStringLiteral("Create Mosaic Project"));
}

void TfnewprojectADV::InitWizardLists()
{
    ListsInitDone = true;
}

void TfnewprojectADV::LoadMainImageFile(const QString& fileName)
{
    (void)fileName;
}

void TfnewprojectADV::LoadMainImageStream(QIODevice& stream)
{
    (void)stream;
}

bool TfnewprojectADV::RenderMosaic(TProgressBar* pbar)
{
    (void)pbar;
    return false;
}
