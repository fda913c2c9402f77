#pragma once

// The loading program of the self-extracting setup, as its entry runs it:
// unpacks the setup program and starts it, or says in a message box (and on
// standard error) why it cannot. Answers the program's exit status: the
// setup program's own, or 1.
int LoaderMain(int argc, char **argv);
