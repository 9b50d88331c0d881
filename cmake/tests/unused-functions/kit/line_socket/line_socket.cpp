/*
 * LineSocket keeps a running sum of what send() adds and returns.
 */
#include "line_socket/line_socket.hpp"

int LineSocket::send(int line) { return sent_ += line; }

bool LineSocket::validate() const { return sent_ >= 0; }

int LineSocket::last() const { return sent_; }
