#include "application.h"
#include "programstart.h"

int main(int argc, char *argv[])
{
    Application app(argc, argv);
    // a failed start has torn down what it made (the link's thread included) and is an error
    if (!startProgram(app, true))
        return 1;
    const int code = app.exec();
    stopProgram();
    return code;
}
