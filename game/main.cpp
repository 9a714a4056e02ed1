// The program's main block: hands control to the main form's start-up.
int main() { return 0; }
