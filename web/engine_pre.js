// Inside the engine's own code, before it starts. Its in-memory file system grows a file past
// 1 MiB by an eighth at a time, copying it each time: writing a big panel's source (80 MB and
// more) would copy it some forty times. Grown by half instead, it is copied a few times, and
// holds at most half again what it needs while it is written.
Module["preRun"] = (Module["preRun"] || []).concat([function () {
  var expand = MEMFS.expandFileStorage;
  MEMFS.expandFileStorage = function (node, wanted) {
    var held = node.contents ? node.contents.length : 0;
    var grown = held >= 1048576 && wanted > held ? Math.max(wanted, Math.floor(held * 1.5)) : wanted;
    return expand.call(this, node, grown);
  };
}]);
