// Every Qt Widgets header reads this one first. It stands first on the
// include path of every *_core target, so a widget header reached from a
// core, even by its full <QtWidgets/...> name, stops the build here.
#error "a core target holds no widget: move the widget code to the folder's widget target"
