namespace dv25 {}
