# The layers of the code and the one direction its #includes may point: each folder may include its
# own headers and those of the folders listed for it, nothing else. Checked by the test "layers"
# (tests/layers); a wrong-way include fails it.
#
#   common <- refdata <- extract <- output <- leads <- crawl <- report <- cli, app
set(TOVARO_LAYER_common common)
set(TOVARO_LAYER_refdata common refdata)
set(TOVARO_LAYER_extract common refdata extract)
set(TOVARO_LAYER_output common refdata extract output)
set(TOVARO_LAYER_leads common refdata extract output leads)
set(TOVARO_LAYER_crawl common refdata extract output leads crawl)
set(TOVARO_LAYER_report common refdata extract output leads crawl report)
set(TOVARO_LAYER_cli common refdata extract output leads crawl report cli)
set(TOVARO_LAYER_app common refdata extract output leads crawl report app)
set(TOVARO_LAYERS common refdata extract output leads crawl report cli app)
