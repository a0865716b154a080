// The credentials of the process at the other end of a Unix-domain socket, and the rule that
// only a process of our own user may talk to our windows.
#pragma once

#include <string>
#include <sys/types.h>

struct PeerCredentials {
    pid_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;
};

// SO_PEERCRED of a connected socket: the peer's credentials at connect (or listen) time.
bool GetPeerCredentials(int fd, PeerCredentials& peer);

// A peer is accepted only when it runs as our own user.
bool IsPeerUidAllowed(uid_t peerUid, uid_t ownUid);

// Reads the peer of `fd` and applies the rule against our effective uid; the text says why not.
bool CheckPeer(int fd, std::string* error);
