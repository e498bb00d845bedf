/*
 * Starts the application; if run returns, main returns 0.
 */
#include "app/run.hpp"

int main() { torvane::app::run(); }
