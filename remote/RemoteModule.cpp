// The module's entry point: the app resolves it by name once the remote is wanted.
#include "remote/RemoteServer.h"

extern "C" Q_DECL_EXPORT RemoteService *quorvelCreateRemoteService(ControlDispatcher &dispatcher, QObject *parent)
{
    return new RemoteServer(dispatcher, parent);
}
