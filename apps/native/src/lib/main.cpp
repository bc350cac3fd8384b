#include "startup.hpp"

int main() { return tessavondri::application_entry(); }
