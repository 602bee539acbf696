#pragma once
// `kelda --lsp`: the Language Server Protocol over standard input and
// output. Nothing but the protocol is written to the output; logs go to
// standard error and to the client's window/logMessage.
namespace kelda::server {

// Serves the client on the two descriptors until it sends exit or the input
// ends. The exit status: 0 after shutdown, 1 when the client left without it.
int runLanguageServer(int input, int output);

}  // namespace kelda::server
