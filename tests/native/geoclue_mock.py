'''A GeoClue 2 service for python3-dbusmock: the manager hands out clients, and a client's
Start answers as the "answer" parameter says:

- "allow": the client turns active and a position (the "latitude" and "longitude"
  parameters) comes with LocationUpdated;
- "deny": Start fails with AccessDenied, as when the agent or the configuration refuses;
- "revoke": the client turns active, then inactive again, as when the user switches
  location off while the position is awaited;
- "silent": the client turns active and no position ever comes.

Start also fails with AccessDenied while the client's DesktopId is empty, as GeoClue does.
'''

import dbus

from dbusmock import mockobject

BUS_NAME = 'org.freedesktop.GeoClue2'
MAIN_OBJ = '/org/freedesktop/GeoClue2/Manager'
MAIN_IFACE = 'org.freedesktop.GeoClue2.Manager'
SYSTEM_BUS = True

CLIENT_IFACE = 'org.freedesktop.GeoClue2.Client'
LOCATION_IFACE = 'org.freedesktop.GeoClue2.Location'
ACCESS_DENIED = 'org.freedesktop.DBus.Error.AccessDenied'

settings = {}
counter = [0]


def next_path(kind):
    counter[0] += 1
    return dbus.ObjectPath(f'/org/freedesktop/GeoClue2/{kind}/{counter[0]}')


def start(client):
    if not client.props[CLIENT_IFACE]['DesktopId']:
        raise dbus.exceptions.DBusException("'DesktopId' property must be set", name=ACCESS_DENIED)
    answer = settings['answer']
    if answer == 'deny':
        raise dbus.exceptions.DBusException("'com.lumeira.app' disallowed by user",
                                            name=ACCESS_DENIED)
    client.UpdateProperties(CLIENT_IFACE, {'Active': dbus.Boolean(True)})
    if answer == 'revoke':
        client.UpdateProperties(CLIENT_IFACE, {'Active': dbus.Boolean(False)})
    elif answer == 'allow':
        path = next_path('Location')
        client.AddObject(path, LOCATION_IFACE, {
            'Latitude': dbus.Double(settings['latitude']),
            'Longitude': dbus.Double(settings['longitude']),
            'Accuracy': dbus.Double(5000.0),
            'Altitude': dbus.Double(-1.7976931348623157e308),
            'Speed': dbus.Double(-1.0),
            'Heading': dbus.Double(-1.0),
            'Description': '',
            'Timestamp': dbus.Struct((dbus.UInt64(0), dbus.UInt64(0)), signature='tt'),
        }, [])
        previous = client.props[CLIENT_IFACE]['Location']
        client.props[CLIENT_IFACE]['Location'] = path
        client.EmitSignal(CLIENT_IFACE, 'LocationUpdated', 'oo', [previous, path])


def stop(client):
    client.UpdateProperties(CLIENT_IFACE, {'Active': dbus.Boolean(False)})


def get_client(manager):
    path = next_path('Client')
    manager.AddObject(path, CLIENT_IFACE, {
        'Location': dbus.ObjectPath('/'),
        'DistanceThreshold': dbus.UInt32(0),
        'TimeThreshold': dbus.UInt32(0),
        'DesktopId': '',
        'RequestedAccuracyLevel': dbus.UInt32(0),
        'Active': False,
    }, [])
    client = mockobject.objects[path]
    client.AddMethod(CLIENT_IFACE, 'Start', '', '', start)
    client.AddMethod(CLIENT_IFACE, 'Stop', '', '', stop)
    return path


def load(mock, parameters):
    settings['answer'] = parameters.get('answer', 'allow')
    settings['latitude'] = parameters.get('latitude', 0.0)
    settings['longitude'] = parameters.get('longitude', 0.0)
    mock.AddMethod(MAIN_IFACE, 'GetClient', '', 'o', get_client)
    mock.AddMethod(MAIN_IFACE, 'CreateClient', '', 'o', get_client)
    mock.AddProperties(MAIN_IFACE, {
        'InUse': False,
        'AvailableAccuracyLevel': dbus.UInt32(8),
    })
