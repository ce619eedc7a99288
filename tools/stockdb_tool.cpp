// placeholder: replaced by the real code
int main() { return 0; }
