upload/./Pack.ZIP
