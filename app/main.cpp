// Program entry point: hands the command line to the application object.
#include <cstdio>

int main()
{
    std::puts("Halvern");
    return 0;
}
