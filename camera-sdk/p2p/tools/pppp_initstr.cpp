// Encodes a list of P2P server names into the library's server-string form, or decodes one.
//   pppp_initstr encode "p2p1.example.net,p2p2.example.net,p2p3.example.net,"
//   pppp_initstr decode <string>
#include <cstdio>
#include <cstring>

#include "camera-sdk/p2p/ids.h"

int main(int argc, char** argv) {
  if (argc != 3 || (strcmp(argv[1], "encode") != 0 && strcmp(argv[1], "decode") != 0)) {
    fprintf(stderr, "usage: %s encode <name,name,name,> | decode <string>\n", argv[0]);
    return 2;
  }
  if (strcmp(argv[1], "encode") == 0) {
    if (strlen(argv[2]) > 128) {
      fprintf(stderr, "too long: a server string holds at most 256 characters (128 plain)\n");
      return 1;
    }
    printf("%s\n", pppp::encodeServerString(argv[2]).c_str());
    return 0;
  }
  auto plain = pppp::decodeServerString(argv[2]);
  if (!plain) {
    fprintf(stderr, "not a server string\n");
    return 1;
  }
  printf("%s\n", plain->c_str());
  return 0;
}
