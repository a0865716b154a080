// Reading SO_PEERCRED and deciding whether a peer may use our endpoints.
#include "PeerCredentials.h"

#include <sys/socket.h>
#include <unistd.h>

// Asks the kernel who is at the other end of a socket and accepts only a process of our own user.
// CheckPeer joins the two steps and also refuses when the credentials cannot be read.
bool GetPeerCredentials(int fd, PeerCredentials& peer)
{
    struct ucred cred {};
    socklen_t size = sizeof(cred);
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 || size != sizeof(cred))
        return false;
    peer.pid = cred.pid;
    peer.uid = cred.uid;
    peer.gid = cred.gid;
    return true;
}

bool IsPeerUidAllowed(uid_t peerUid, uid_t ownUid)
{
    // An exact match: even root is refused unless we run as root too.
    return peerUid == ownUid;
}

bool CheckPeer(int fd, std::string* error)
{
    PeerCredentials peer;
    if (!GetPeerCredentials(fd, peer)) {
        if (error)
            *error = "peer credentials unavailable";
        return false;
    }
    if (!IsPeerUidAllowed(peer.uid, geteuid())) {
        if (error)
            *error = "peer of user " + std::to_string(peer.uid) + " refused";
        return false;
    }
    return true;
}
