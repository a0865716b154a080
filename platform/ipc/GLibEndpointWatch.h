// Serves an endpoint from a GLib main loop (the loop that wx and GTK programs run).
#pragma once

#include <glib.h>
#include <memory>

class ChannelEndpoint;

class GLibEndpointWatch {
public:
    // Watches the endpoint's socket in the default main context until destroyed or until the
    // endpoint closes. The watch must not outlive the endpoint object.
    explicit GLibEndpointWatch(ChannelEndpoint& endpoint);
    ~GLibEndpointWatch();
    GLibEndpointWatch(const GLibEndpointWatch&) = delete;
    GLibEndpointWatch& operator=(const GLibEndpointWatch&) = delete;

private:
    static gboolean OnReadable(gint fd, GIOCondition condition, gpointer data);

    ChannelEndpoint& m_endpoint;
    guint m_source = 0;
    int m_fd = -1;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
