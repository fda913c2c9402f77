// The loading program of the self-extracting setup ("setup.exe").
#include "installer/loader/loaderprogram.h"

int main(int argc, char **argv)
{
    return LoaderMain(argc, argv);
}
