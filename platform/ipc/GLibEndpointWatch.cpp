// The main-loop watch over an endpoint's listening socket.
#include "GLibEndpointWatch.h"

#include "ChannelEndpoint.h"

#include <glib-unix.h>

GLibEndpointWatch::GLibEndpointWatch(ChannelEndpoint& endpoint)
    : m_endpoint(endpoint)
{
    m_fd = endpoint.GetFd();
    if (m_fd >= 0)
        m_source = g_unix_fd_add(m_fd, G_IO_IN, &GLibEndpointWatch::OnReadable, this);
}

GLibEndpointWatch::~GLibEndpointWatch()
{
    *m_alive = false;
    if (m_source)
        g_source_remove(m_source);
}

gboolean GLibEndpointWatch::OnReadable(gint, GIOCondition, gpointer data)
{
    auto* self = static_cast<GLibEndpointWatch*>(data);
    std::shared_ptr<bool> alive = self->m_alive;
    if (self->m_endpoint.GetFd() == self->m_fd)
        self->m_endpoint.DispatchPending();
    // A handler may have destroyed this watch, or closed the endpoint under it.
    if (!*alive)
        return G_SOURCE_REMOVE;
    if (self->m_endpoint.GetFd() != self->m_fd) {
        self->m_source = 0;
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}
