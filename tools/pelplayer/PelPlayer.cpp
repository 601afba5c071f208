// pelplayer [options] [game file]: the Pellucine player.
#include "app/Player.h"

int main(int argc, char** argv) { return RunPlayer(argc, argv); }
