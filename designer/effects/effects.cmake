# The photo effects: the adjustment panel, the effect dialogs (soft skin, soft focus, colour
# reveal, colour adjust, levels, colour space, shadow) and EffectHub, what they ask of the
# window that runs them. They use the view, the document and its jobs.
designer_folder_library(designer_effects ${CMAKE_CURRENT_LIST_DIR}
    designer_app designer_view_wx tesvan_safesave tesvan_ui)
